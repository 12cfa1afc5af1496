import { describe, expect, it } from 'vitest';
import { defaultSavePath, nameSelectionEnd, screenshotFileName, splitChosenPath } from './names';

describe('screenshot names and paths', () => {
  it('names a screenshot after the milliseconds since the epoch', () => {
    expect(screenshotFileName(1712345678901)).toBe('orvanta-1712345678901.png');
  });

  it.each<[string, string | null, string]>([
    ['a path ending in a backslash is followed directly by the name', 'C:\\shots\\', 'C:\\shots\\orvanta-1.png'],
    ['a path ending in a slash likewise', '/Users/Shared/Pics/', '/Users/Shared/Pics/orvanta-1.png'],
    ['a path without a trailing separator gets "/"', '/home/me/pics', '/home/me/pics/orvanta-1.png'],
    ['a path holding a backslash gets "\\"', 'D:\\work', 'D:\\work\\orvanta-1.png'],
    ['only one trailing separator is removed', '/tmp//', '/tmp//orvanta-1.png'],
    ['no folder gives the bare name', null, 'orvanta-1.png'],
    ['an empty folder gives the bare name', '', 'orvanta-1.png'],
  ])('%s', (_name, folder, expected) => {
    expect(defaultSavePath(folder, 'orvanta-1.png')).toBe(expected);
  });

  it.each<[string, string, string, string]>([
    ['a path is split at its last slash', '/home/me/pics/shot.png', '/home/me/pics', 'shot.png'],
    ['a backslash counts as a separator', 'C:\\shots\\a.png', 'C:\\shots', 'a.png'],
    ['the last separator wins when both kinds appear', 'C:\\x/y\\z.png', 'C:\\x/y', 'z.png'],
    ['a path without any separator is saved in "."', 'shot.png', '.', 'shot.png'],
    ['a file at the root keeps the root as its folder', '/shot.png', '/', 'shot.png'],
  ])('%s', (_name, path, folder, filename) => {
    expect(splitChosenPath(path)).toEqual({ folder, filename });
  });

  it.each<[string, number]>([
    ['orvanta-1712345678901.png', 21],
    ['archive.tar.gz', 11],
    ['.hidden', 7],
    ['noext', 5],
    ['', 0],
  ])('selects %j up to %d', (name, end) => {
    expect(nameSelectionEnd(name)).toBe(end);
  });
});
