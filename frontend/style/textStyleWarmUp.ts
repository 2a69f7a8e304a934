// The desktop program's web view (WebKitGTK) looks up and sets up its fonts the first time it lays out
// text in a new combination of family, weight, size and figure style, a fallback font for the Chinese
// characters included: 10–30 ms for each. The workspace and its results column show two dozen new
// combinations when the first image is loaded and its dots first detected, so that their first layout
// took 300 ms and more while the interface stood still; batch mode shows a few more when its images
// are chosen. Once the page has started, a line of text in each of those combinations is laid out out
// of sight, one per task, so that the work is done before anyone waits for it.
import { outOfSightBox } from "../ui/outOfSight";

interface TextStyle {
  family: "sans" | "mono";
  weight: number;
  /** In rem, as the style sheets give it; "control" for the size the browser gives its buttons and fields. */
  size: number | "control";
  /** Figures of one width (the tables' numbers), which the web view sets up as fonts of their own. */
  tabular: boolean;
}

const styles =
  (family: TextStyle["family"], tabular: boolean) =>
  (weight: number, ...sizes: TextStyle["size"][]) =>
    sizes.map((size): TextStyle => ({ family, weight, size, tabular }));
const sans = styles("sans", false);
const mono = styles("mono", false);
const tabularMono = styles("mono", true);

/**
 * Every combination the workspace shows once an image is loaded and its dots are detected, and batch
 * mode once its images are chosen.
 */
const TEXT_STYLES: readonly TextStyle[] = [
  ...sans(400, 0.72, 0.74, 0.75, 0.76, 0.78, 0.8, 0.82, "control"),
  ...sans(600, 0.78, 0.8, 0.82),
  ...sans(650, 0.82, "control"),
  ...sans(700, 0.72, 0.74, 0.78, 0.8),
  ...mono(400, 0.72, 0.78),
  ...tabularMono(400, 0.8, 0.85),
  ...tabularMono(600, 0.7),
  ...tabularMono(700, 0.7, 0.8, 0.88),
  ...sans(400, 0.85, 0.9),
  ...sans(500, 0.85),
  ...sans(600, 0.7, 1),
  ...sans(700, 1.25),
  ...mono(400, 0.85),
];

/** Text with Chinese characters, Latin letters and figures, so that every font a line needs is set up. */
const SAMPLE_TEXT = "量化結果 Signal 0.5%";

const FAMILY = { sans: "var(--font-sans)", mono: "var(--font-mono)" } as const;

/** An element whose text is in `style`: a button where the browser's own size is wanted. */
function textIn({ family, weight, size, tabular }: TextStyle): HTMLElement {
  const element = document.createElement(size === "control" ? "button" : "span");
  Object.assign(
    element.style,
    { fontFamily: FAMILY[family], fontWeight: String(weight) },
    size === "control" ? {} : { fontSize: `${size}rem` },
    tabular ? { fontVariantNumeric: "tabular-nums" } : {},
  );
  return element;
}

/**
 * Lays out a line in each of those text styles out of sight, one per task, starting after the page
 * has loaded; the lines are removed when done.
 */
export function warmUpTextStyles(): void {
  const layOutFrom = (box: HTMLElement, next: number) => {
    const style = TEXT_STYLES[next];
    if (style === undefined) {
      box.remove();
      return;
    }
    const line = textIn(style);
    line.textContent = SAMPLE_TEXT;
    box.append(line);
    void line.offsetWidth;
    setTimeout(() => layOutFrom(box, next + 1), 0);
  };
  const start = () => {
    const box = outOfSightBox();
    box.className = "text-style-warm-up";
    setTimeout(() => layOutFrom(box, 0), 0);
  };
  if (document.readyState === "complete") setTimeout(start, 0);
  else addEventListener("load", start, { once: true });
}
