/**
 * The host's scripts, each built on its own into one classic script that the host embeds
 * (src/shell/CMakeLists.txt): `vite build --config host/vite.config.ts --mode <name>`.
 */
import { fileURLToPath } from 'node:url';
import { defineConfig, type UserConfig } from 'vite';

const here = fileURLToPath(new URL('.', import.meta.url));

/** Each script the host embeds, by the name of its output, and its entry file. */
export const hostScripts = {
  injected: 'injected.ts',
  'host-world': 'hostWorld.ts',
  'emit-event': 'emitEvent.ts',
} as const;

export type HostScriptName = keyof typeof hostScripts;

export function isHostScriptName(name: string): name is HostScriptName {
  return Object.prototype.hasOwnProperty.call(hostScripts, name);
}

export function hostScriptConfig(name: HostScriptName): UserConfig {
  return {
    root: here,
    publicDir: false,
    envDir: false,
    logLevel: 'warn',
    build: {
      target: 'es2022',
      // Kept readable: it is what the web inspector shows of the host, and a few kB.
      minify: false,
      emptyOutDir: false,
      copyPublicDir: false,
      modulePreload: false,
      reportCompressedSize: false,
      rollupOptions: {
        input: `${here}${hostScripts[name]}`,
        // A classic script whose names stay inside one function: nothing reaches the page's
        // globals but what the script puts there itself.
        output: { format: 'iife', entryFileNames: `${name}.js` },
      },
    },
  };
}

export default defineConfig(({ mode }) => {
  if (!isHostScriptName(mode)) throw new Error(`no host script named ${mode}`);
  return hostScriptConfig(mode);
});
