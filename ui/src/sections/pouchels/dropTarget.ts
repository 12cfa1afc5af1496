// Where a drag of system files is: positions arrive in physical pixels of the
// web view and are tested against the rows and the add button in page pixels.

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface DropHit {
  pouchelId: string | null;
  onAddBtn: boolean;
}

export const NO_HIT: DropHit = { pouchelId: null, onAddBtn: false };

/** Physical pixels to page pixels (a missing or zero ratio counts as 1). */
export function toPagePoint(position: Point, devicePixelRatio: number | undefined): Point {
  const dpr = devicePixelRatio && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return { x: position.x / dpr, y: position.y / dpr };
}

/** Edges count as inside. */
export const boxContains = (box: Box, p: Point) =>
  p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom;

/** The first row (in list order) that holds the point, else the add button
 *  when it is shown and holds it, else nothing. */
export function dropHit(point: Point, rows: readonly { id: string; box: Box }[], addButton: Box | null): DropHit {
  for (const row of rows) {
    if (boxContains(row.box, point)) return { pouchelId: row.id, onAddBtn: false };
  }
  if (addButton && boxContains(addButton, point)) return { pouchelId: null, onAddBtn: true };
  return NO_HIT;
}
