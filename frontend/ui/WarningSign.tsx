// A warning sign drawn by the page itself (a triangle with "!"), so it stays legible where no font
// has a colour emoji. Its text, the warning symbol, is kept for copying and for assistive technology.
export function WarningSign({ symbol }: { symbol: string }) {
  return (
    <span className="warning-sign">
      <span className="warning-sign__text">{symbol}</span>
    </span>
  );
}
