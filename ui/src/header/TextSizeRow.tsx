// The Text Size controls: the size, "Reset", "−", eleven bars and "+".
import { DEFAULT_FONT_SIZE, FONT_SIZE_STEPS, MAX_FONT_SIZE, MIN_FONT_SIZE, largerFontSize, smallerFontSize } from './fontSize';

export interface TextSizeRowProps {
  fontSize: number;
  onFontSizeChange: (size: number) => void;
}

export function TextSizeRow({ fontSize, onFontSizeChange }: TextSizeRowProps) {
  return (
    <div className="text-size">
      <div className="text-size__top">
        <span className="text-size__value">{fontSize}px</span>
        <button
          type="button"
          className="text-size__reset"
          title={`Reset to default (${DEFAULT_FONT_SIZE}px)`}
          onClick={() => onFontSizeChange(DEFAULT_FONT_SIZE)}
        >
          Reset
        </button>
      </div>
      <div className="text-size__row">
        <button
          type="button"
          className="text-size__step"
          title="Smaller"
          disabled={fontSize <= MIN_FONT_SIZE}
          onClick={() => onFontSizeChange(smallerFontSize(fontSize))}
        >
          −
        </button>
        <div className="text-size__bars">
          {FONT_SIZE_STEPS.map((size) => {
            const place = size === fontSize ? 'is-current' : size < fontSize ? 'is-below' : 'is-above';
            return (
              <button
                key={size}
                type="button"
                className={`text-size__bar ${place}`}
                title={`${size}px`}
                aria-label={`${size}px`}
                onClick={() => onFontSizeChange(size)}
              >
                <span className="text-size__bar-fill" />
              </button>
            );
          })}
        </div>
        <button
          type="button"
          className="text-size__step"
          title="Larger"
          disabled={fontSize >= MAX_FONT_SIZE}
          onClick={() => onFontSizeChange(largerFontSize(fontSize))}
        >
          +
        </button>
      </div>
      <div className="text-size__ends">
        <span>{MIN_FONT_SIZE}px</span>
        <span>{MAX_FONT_SIZE}px</span>
      </div>
    </div>
  );
}
