import { describe, expect, it } from 'vitest';

// Every CSS variable the front end reads must be set somewhere: in a style
// sheet, or by the code that hands theme colours to the pages. A name that
// nothing sets silently falls back (or draws nothing) under every theme.
const sources = import.meta.glob(['../**/*.{ts,tsx,css}', '!../**/*.test.{ts,tsx}', '!../**/testing/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

function definedNames(): { exact: Set<string>; prefixes: string[] } {
  const exact = new Set<string>();
  const prefixes: string[] = [];
  for (const [file, text] of Object.entries(sources)) {
    if (file.endsWith('.css')) {
      for (const m of text.matchAll(/(--[\w-]+)\s*:/g)) exact.add(m[1]);
    } else {
      // Style keys and setProperty names: '--name', "--name" or `--name-${…}`.
      for (const m of text.matchAll(/['"`](--[\w-]+)(\$\{)?/g)) {
        if (m[2]) prefixes.push(m[1]);
        else exact.add(m[1]);
      }
    }
  }
  return { exact, prefixes };
}

describe('CSS variables', () => {
  it('reads only variables that are set somewhere', () => {
    const { exact, prefixes } = definedNames();
    const unset: string[] = [];
    for (const [file, text] of Object.entries(sources)) {
      for (const m of text.matchAll(/var\((--[\w-]+)/g)) {
        const name = m[1];
        if (!exact.has(name) && !prefixes.some((p) => name.startsWith(p))) unset.push(`${file}: ${name}`);
      }
    }
    expect(unset).toEqual([]);
  });
});
