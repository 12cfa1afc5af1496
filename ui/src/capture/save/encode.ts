// PNG encoding of a canvas and the base64 text the native commands take.

/** The canvas as PNG bytes; null when the web view can give none (for example a canvas too large). */
export async function encodePng(canvas: Pick<HTMLCanvasElement, 'toBlob'>): Promise<Uint8Array | null> {
  try {
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob || blob.size === 0) return null;
    return new Uint8Array(await blob.arrayBuffer());
  } catch {
    return null;
  }
}

const CHUNK = 0x8000;

/** Standard base64 ("+", "/", "=" padding). */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}
