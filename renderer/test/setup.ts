// Pin the clock's zone for every test file: history times are written in local time.
process.env.TZ = 'UTC';
