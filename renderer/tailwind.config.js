/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  // The pulse and spin animations are used by name in views that build class names at run
  // time, so keep them even when no source file spells them out.
  safelist: ['animate-pulse', 'animate-spin'],
  theme: {
    extend: {
      colors: {
        saffron: { 400: '#FB923C', 500: '#C45E1A' },
        gold: { 300: '#F0D9A0', 400: '#D4A853' },
        surface: { 50: '#1E1A24', 400: '#0E0A14' },
      },
      fontFamily: {
        sans: ['"DM Sans"', '"Noto Sans Sinhala"', 'sans-serif'],
      },
    },
  },
  plugins: [],
};
