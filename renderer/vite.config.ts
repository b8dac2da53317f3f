/// <reference types="vitest/config" />
import { fileURLToPath } from 'node:url';
import { defineConfig, loadEnv } from 'vite';
import { resolveBases } from './src/config/stationDefaults';
import { fontPreloads } from './build-support/fontPreloads';
import { lumraPage } from './build-support/pagePlugin';

const here = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, here, 'VITE_');
  const bases = resolveBases(env.VITE_STATION_BASE, env.VITE_SERVICE_BASE);
  return {
    root: here,
    // Relative addresses: the document is served from the host's own scheme.
    base: './',
    publicDir: 'public',
    esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
    plugins: [
      lumraPage({ bases, iconPath: `${here}../icons/png/512.png` }),
      // The faces the main window's first picture is set in.
      fontPreloads([
        'dm-sans-latin-300-normal.woff2',
        'dm-sans-latin-400-normal.woff2',
        'dm-sans-latin-500-normal.woff2',
        'dm-sans-latin-600-normal.woff2',
        'cormorant-garamond-latin-600-normal.woff2',
      ]),
    ],
    // Development only: the configuration store's fallback route when no host bridge exists.
    server: {
      proxy: {
        '/api-lumrafm': {
          target: bases.service,
          changeOrigin: true,
          rewrite: (path: string) => path.replace(/^\/api-lumrafm/, ''),
        },
      },
    },
    build: {
      outDir: 'dist',
      assetsDir: 'assets',
      target: 'es2022',
      // Fonts come from the font service, pictures from the network: nothing gets inlined.
      assetsInlineLimit: 0,
      modulePreload: { polyfill: false },
      rollupOptions: {
        output: { inlineDynamicImports: true },
      },
    },
    test: {
      environment: 'jsdom',
      include: ['test/**/*.test.{ts,tsx}'],
      benchmark: { include: ['bench/**/*.bench.ts'] },
      restoreMocks: true,
      setupFiles: ['test/setup.ts'],
      env: { TZ: 'UTC', LANG: 'en_US.UTF-8' },
      // A bound for a test that hangs, not a judgement on speed: on a shared 2-core machine a
      // view test that renders the whole window takes several seconds.
      testTimeout: 30_000,
    },
  };
});
