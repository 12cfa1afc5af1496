// A stand-in for a canvas's 2D context that records what the selector draws
// as operations of the native layer (CSS pixels), so the native side paints
// the selector over the frozen screen. Only the calls the selector makes are
// known; text is measured by a real context with the same font.
import type { LayerOp } from '../../native/window';

let measuring: CanvasRenderingContext2D | null | undefined;

function measurer(): CanvasRenderingContext2D | null {
  if (measuring === undefined) measuring = document.createElement('canvas').getContext('2d');
  return measuring;
}

export class LayerRecorder {
  readonly ops: LayerOp[] = [];
  fillStyle: string | CanvasGradient | CanvasPattern = '#000';
  strokeStyle: string | CanvasGradient | CanvasPattern = '#000';
  lineWidth = 1;
  font = '10px sans-serif';
  textAlign: CanvasTextAlign = 'left';
  textBaseline: CanvasTextBaseline = 'alphabetic';

  /** The layer works in CSS pixels; the native side scales to the device. */
  setTransform(): void {}

  drawImage(_image: unknown, x: number, y: number, w: number, h: number): void {
    this.ops.push(['image', x, y, w, h]);
  }

  fillRect(x: number, y: number, w: number, h: number): void {
    this.ops.push(['fill', x, y, w, h, String(this.fillStyle)]);
  }

  strokeRect(x: number, y: number, w: number, h: number): void {
    this.ops.push(['stroke', x, y, w, h, this.lineWidth, String(this.strokeStyle)]);
  }

  measureText(text: string): Pick<TextMetrics, 'width'> {
    const ctx = measurer();
    if (!ctx) return { width: 0 };
    ctx.font = this.font;
    return { width: ctx.measureText(text).width };
  }

  fillText(text: string, x: number, y: number): void {
    this.ops.push(['text', text, x, y, this.font, String(this.fillStyle)]);
  }
}
