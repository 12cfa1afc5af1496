// Turns encoded image bytes into a fully decoded image element, so the view
// that shows it can draw it at once.

export interface DecodedImage {
  img: HTMLImageElement;
  /** The object URL behind the image; revoke it when the image is dropped. */
  url: string;
}

export async function decodeCaptureImage(bytes: ArrayBuffer, mime: string): Promise<DecodedImage> {
  const url = URL.createObjectURL(new Blob([bytes], { type: mime }));
  const img = new Image();
  img.src = url;
  try {
    await img.decode();
  } catch (error) {
    URL.revokeObjectURL(url);
    throw error instanceof Error && error.message ? error : new Error(`could not decode the ${mime} image`);
  }
  return { img, url };
}
