// Build-time pieces of the page that are not modules: the configuration copy, the station
// emblem, and the build's addresses in the document's fallback policy.
import { existsSync, readFileSync } from 'node:fs';
import type { Plugin } from 'vite';
import { configFileText, type Bases } from '../src/config/stationDefaults';
import { fillPolicyPlaceholders } from '../src/config/policy';

export interface PagePluginOptions {
  bases: Bases;
  iconPath: string;
}

export function lumraPage({ bases, iconPath }: PagePluginOptions): Plugin {
  return {
    name: 'lumra-page',
    transformIndexHtml: {
      order: 'pre',
      handler: (html) => fillPolicyPlaceholders(html, bases),
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'config.json', source: configFileText(bases) });
      if (!existsSync(iconPath)) this.error(`${iconPath} not found: the station emblem is part of the page`);
      this.emitFile({ type: 'asset', fileName: 'assets/icon.png', source: readFileSync(iconPath) });
    },
  };
}
