// The faces the first picture needs are asked for while the document is still being read. Left
// to the style sheet, each face is asked for only once the first layout finds text set in it,
// after the script has run and drawn, and a second round follows for the faces of what that
// layout brought in: the page's load event waited for both rounds.
import type { HtmlTagDescriptor, Plugin } from 'vite';

export function fontPreloads(fileNames: readonly string[]): Plugin {
  return {
    name: 'lumra-font-preloads',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, { bundle }) {
        const tags: HtmlTagDescriptor[] = [];
        for (const wanted of fileNames) {
          const asset = Object.values(bundle ?? {}).find(
            (output) => output.type === 'asset' && output.names.includes(wanted),
          );
          if (!asset) throw new Error(`${wanted} is not in the page: the first picture's faces are`);
          tags.push({
            tag: 'link',
            attrs: { rel: 'preload', href: `./${asset.fileName}`, as: 'font', type: 'font/woff2', crossorigin: '' },
            injectTo: 'head',
          });
        }
        return tags;
      },
    },
  };
}
