// Names of new tabs: "Note", "Note 2", ... (or "Terminal", "Terminal 2", ...),
// taking the smallest number no tab holds yet.

/** The number a tab name holds for `word`: the bare word is 1, the word, one
 *  space and decimal digits is their value, anything else none. */
function numberTaken(name: string, word: string): number | null {
  if (name === word) return 1;
  const prefix = word + ' ';
  if (!name.startsWith(prefix)) return null;
  const digits = name.slice(prefix.length);
  return /^[0-9]+$/.test(digits) ? Number(digits) : null;
}

export function nextTabName(names: readonly string[], word: string): string {
  const taken = new Set<number>();
  for (const name of names) {
    const n = numberTaken(name, word);
    if (n !== null) taken.add(n);
  }
  let n = 1;
  while (taken.has(n)) n += 1;
  return n === 1 ? word : `${word} ${n}`;
}
