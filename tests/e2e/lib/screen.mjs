// What the X screen really shows (not the WebDriver's rendering of one page):
// a region grabbed by the program itself from the root window, as PNG bytes,
// or a window of the program grabbed by the tests' own tool.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { decodePng, readPpm } from './images.mjs';
import { SHOT_DIR, tool } from './program.mjs';
import { findWindow, screenSize } from './x11.mjs';

/** PNG bytes of the screen region (whole screen by default), as X has it now. */
export async function grabScreen(program, region = null) {
  const { width, height } = screenSize();
  const { x = 0, y = 0, w = width, h = height } = region ?? {};
  const shot = await program.invoke('take_screenshot', { mode: 'fullscreen' });
  if (!shot.ok) throw new Error(`take_screenshot: ${JSON.stringify(shot)}`);
  const crop = await program.invoke('crop_capture_to_png', { x, y, w, h });
  if (!crop.ok) throw new Error(`crop_capture_to_png: ${JSON.stringify(crop)}`);
  return Buffer.from(crop.base64, 'base64');
}

/** The decoded screen region: { width, height, pixels (RGBA) , at(x, y) → [r, g, b] }. */
export async function screenPixels(program, region = null) {
  const image = decodePng(await grabScreen(program, region));
  image.at = (x, y) => {
    const i = (y * image.width + x) * 4;
    return [image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]];
  };
  return image;
}

/** Saves a screen grab under `dir` as `{name}.png` (for looking at by eye). */
export async function saveScreen(program, dir, name, region = null) {
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.png`);
  fs.writeFileSync(file, await grabScreen(program, region));
  return file;
}

/**
 * Saves what the X screen shows of the program's window titled `title` (its
 * page and any native layer) as {SHOT_DIR}/{name}.ppm, once the session's
 * current page has drawn two more frames; for looking at by eye. Answers the
 * file and the decoded image.
 */
export async function saveWindowShot(program, title, name) {
  await program.session.executeAsync(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
  );
  const win = findWindow(title);
  if (!win) throw new Error(`no window titled ${JSON.stringify(title)} to grab`);
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  const file = path.join(SHOT_DIR, `${name}.ppm`);
  execFileSync(tool('grab_area'), [win.x, win.y, win.width, win.height, file].map(String));
  return { file, image: readPpm(file) };
}
