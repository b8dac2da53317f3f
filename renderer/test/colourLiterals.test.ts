// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseAst, transformWithEsbuild } from 'vite';
import { describe, expect, it } from 'vitest';

// The page's colours come from the theme: a custom property where the palette has one, a named
// utility colour (bg-red-500, text-gold-400, ...) where the utility layer has one, and otherwise
// a constant named once at the top of the module that draws it. These checks keep a colour
// from being written out again inside a component.

const SRC = fileURLToPath(new URL('../src', import.meta.url));
const COLOUR = /#[0-9a-fA-F]{3,8}\b|rgba?\(\s*\d/g;

interface Node {
  type: string;
  [key: string]: unknown;
}

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) return sources(file);
    return /\.tsx?$/.test(entry.name) && !entry.name.endsWith('.d.ts') ? [file] : [];
  });
}

/** A module-level `const NAME = ...` (exported or not): the one place a fixed colour may be written. */
function isNamedConstant(statement: Node): boolean {
  const declaration = statement.type === 'ExportNamedDeclaration' ? (statement.declaration as Node | null) : statement;
  if (!declaration || declaration.type !== 'VariableDeclaration' || declaration.kind !== 'const') return false;
  return (declaration.declarations as Node[]).every((d) => /^[A-Z][A-Z0-9_]*$/.test(String((d.id as Node).name)));
}

function visitTexts(node: unknown, found: (text: string) => void): void {
  if (Array.isArray(node)) {
    node.forEach((child) => visitTexts(child, found));
    return;
  }
  if (!node || typeof node !== 'object') return;
  const n = node as Node;
  if (n.type === 'Literal' && typeof n.value === 'string') found(n.value);
  if (n.type === 'TemplateElement') found(String((n.value as { cooked: string | null }).cooked ?? ''));
  for (const [key, child] of Object.entries(n)) if (key !== 'type') visitTexts(child, found);
}

/** Every colour text in the module, with whether it stands in a named constant. */
async function colourTexts(file: string): Promise<Array<{ text: string; named: boolean }>> {
  const { code } = await transformWithEsbuild(readFileSync(file, 'utf8'), file, {
    jsx: 'automatic',
    jsxImportSource: 'preact',
  });
  const texts: Array<{ text: string; named: boolean }> = [];
  for (const statement of parseAst(code).body as unknown as Node[]) {
    const named = isNamedConstant(statement);
    visitTexts(statement, (text) => {
      if (text.match(COLOUR)) texts.push({ text, named });
    });
  }
  return texts;
}

/** The palette's custom properties whose value is the same in both themes, by that value. */
function fixedPaletteColours(): Map<string, string> {
  const css = readFileSync(path.join(SRC, 'styles/index.css'), 'utf8');
  const block = (selector: RegExp) => {
    const body = selector.exec(css)?.[1] ?? '';
    return new Map([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim().toLowerCase()]));
  };
  const dark = block(/:root,\s*\.theme-dark\s*\{([^}]*)\}/);
  const light = block(/\n\.theme-light\s*\{([^}]*)\}/);
  const fixed = new Map<string, string>();
  for (const [name, value] of dark) if (light.get(name) === value) fixed.set(value, name);
  return fixed;
}

describe('colours in the page modules', () => {
  const files = sources(SRC);

  it('finds the modules and the palette it checks against', () => {
    expect(files.some((f) => f.endsWith('MiniPlayer.tsx'))).toBe(true);
    expect(fixedPaletteColours().get('#c45e1a')).toBe('--saffron');
  });

  it('are written only in named module-level constants, never inside a component', async () => {
    const loose: string[] = [];
    for (const file of files) {
      for (const { text, named } of await colourTexts(file)) {
        if (!named) loose.push(`${path.relative(SRC, file)}: ${text}`);
      }
    }
    expect(loose).toEqual([]);
  });

  it('never spell out a palette colour that is the same in both themes: that is its custom property', async () => {
    const fixed = fixedPaletteColours();
    const spelled: string[] = [];
    for (const file of files) {
      for (const { text } of await colourTexts(file)) {
        for (const colour of text.match(COLOUR) ?? []) {
          const property = fixed.get(colour.toLowerCase());
          if (property) spelled.push(`${path.relative(SRC, file)}: ${colour} (${property})`);
        }
      }
    }
    expect(spelled).toEqual([]);
  });
});
