// Finds where a script turns text into code at run time: what the page's policy refuses
// without 'unsafe-eval'. Read from the syntax tree, so a word in a string or a comment is not
// a use, and a shadowing local name is not the global.
import { parseAst } from 'vite';

interface Node {
  type: string;
  start: number;
  [key: string]: unknown;
}

const TIMERS = new Set(['setTimeout', 'setInterval']);

function isNode(value: unknown): value is Node {
  return typeof value === 'object' && value !== null && typeof (value as Node).type === 'string';
}

/** The global's name a callee reaches: `eval`, `window.eval`, `globalThis["Function"]`, `(0, eval)`. */
function globalName(node: unknown): string | null {
  if (!isNode(node)) return null;
  if (node.type === 'Identifier') return node.name as string;
  if (node.type === 'SequenceExpression') return globalName((node.expressions as unknown[]).at(-1));
  if (node.type === 'ParenthesizedExpression') return globalName(node.expression);
  if (node.type === 'MemberExpression') {
    const object = node.object as Node;
    const holder = object.type === 'Identifier' && ['window', 'self', 'globalThis'].includes(object.name as string);
    if (!holder) return null;
    const property = node.property as Node;
    if (!node.computed && property.type === 'Identifier') return property.name as string;
    if (node.computed && property.type === 'Literal' && typeof property.value === 'string') return property.value;
  }
  return null;
}

function isText(node: unknown): boolean {
  return (
    isNode(node) &&
    ((node.type === 'Literal' && typeof node.value === 'string') ||
      node.type === 'TemplateLiteral' ||
      node.type === 'BinaryExpression')
  );
}

/** Each use in the module's source, as "what at offset". */
export function codeFromText(source: string): string[] {
  const uses: string[] = [];
  const visit = (node: unknown) => {
    if (Array.isArray(node)) {
      node.forEach(visit);
      return;
    }
    if (!isNode(node)) return;
    if (node.type === 'CallExpression' || node.type === 'NewExpression') {
      const name = globalName(node.callee);
      const args = node.arguments as unknown[];
      if (name === 'eval' || name === 'Function') uses.push(`${name} at ${node.start}`);
      else if (name && TIMERS.has(name) && isText(args[0])) uses.push(`${name} with text at ${node.start}`);
    } else if (node.type === 'Identifier' && node.name === 'eval') {
      // eval taken as a value (`const run = eval`) is eval all the same; its calls are counted above.
      uses.push(`eval at ${node.start}`);
    }
    // A name after a dot or as a property's key (`obj.eval`, `{ eval: 1 }`) is no global.
    const named = node.computed !== true;
    const skip =
      (node.type === 'MemberExpression' && named && 'property') ||
      (['Property', 'PropertyDefinition', 'MethodDefinition'].includes(node.type) && named && 'key');
    for (const [key, value] of Object.entries(node)) {
      if (key === skip || (key === 'callee' && globalName(value) !== null)) continue;
      if (typeof value === 'object') visit(value);
    }
  };
  visit(parseAst(source));
  return uses;
}
