// What the X screen really shows, grabbed by the program itself from the root
// window (not the WebDriver's rendering of one page): a region as PNG bytes.
import fs from 'node:fs';
import path from 'node:path';
import { decodePng } from './images.mjs';
import { screenSize } from './x11.mjs';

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
