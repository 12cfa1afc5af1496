import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ScrollBanner, bannerStopLabel } from './ScrollBanner';
import { fittedFontSize } from './useFittedFontSize';

const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function show(search: string, userAgent = LINUX_UA) {
  vi.stubGlobal('navigator', { ...navigator, userAgent });
  const view = render(<ScrollBanner search={search} />);
  const root = view.container.querySelector<HTMLElement>('[data-view="scroll-banner"]')!;
  const caps = [...root.querySelectorAll('[data-part="key-cap"]')].map((k) => k.textContent);
  return { root, caps, text: root.textContent };
}

describe('ScrollBanner', () => {
  it.each([
    ['no stop key on other systems', '?scrollBanner=1', LINUX_UA, 'Ctrl+F2'],
    ['no stop key on macOS', '?scrollBanner=1', MAC_UA, '⌃⌥2'],
    ['an empty stop key', '?scrollBanner=1&stop=', LINUX_UA, 'Ctrl+F2'],
    ['a percent-encoded label', '?scrollBanner=1&stop=%E2%8C%83%E2%8C%982', LINUX_UA, '⌃⌘2'],
    ['the label of the default scroll binding here', '?scrollBanner=1&stop=%E2%87%A7F2', LINUX_UA, '⇧F2'],
  ])('%s shows the key cap %s', (_name, search, ua, label) => {
    expect(show(search, ua).caps).toEqual([label, 'Esc']);
  });

  it('says the capture scrolls by itself, on every system', () => {
    for (const ua of [LINUX_UA, MAC_UA]) {
      const { text } = show('?scrollBanner=1&stop=%E2%87%A7F2', ua);
      expect(text).toBe('●AUTO-SCROLLING•Stops at the bottom automatically. Press ⇧F2to stop earlyorEscto cancel');
      cleanup();
    }
  });

  it('is one line that never wraps and is the window drag region', () => {
    const { root } = show('?scrollBanner=1&stop=' + encodeURIComponent('a very long label '.repeat(20)));
    expect(root.style.whiteSpace).toBe('nowrap');
    expect(root.style.overflow).toBe('hidden');
    expect(root.hasAttribute('data-drag-region')).toBe(true);
  });

  it('reads the stop key from the query', () => {
    expect(bannerStopLabel('?scrollBanner=1&stop=%E2%8C%83%E2%8C%A52', false)).toBe('⌃⌥2');
    expect(bannerStopLabel('?scrollBanner=1', true)).toBe('⌃⌥2');
  });
});

describe('fittedFontSize', () => {
  it.each([
    ['a line that fits keeps the size', 400, 512, 12.5],
    ['a wider line shrinks in proportion', 760, 512, 8.4],
    ['never below the smallest size', 2000, 512, 8],
    ['nothing measured (not laid out)', 0, 512, 12.5],
  ])('%s', (_name, natural, available, size) => {
    expect(fittedFontSize(12.5, 8, natural, available)).toBe(size);
  });
});
