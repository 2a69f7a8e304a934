// A small plot of the standard curve: the standards as points, the fitted curve as a line and the
// samples read off it as open marks. A logistic curve is drawn over a logarithmic concentration axis.
import type { CurveFit } from "../../engine-adapter/types";
import { formatNumber } from "../formatNumber";
import { curveSignalAt, type SampleReading, type StandardPoint } from "./standardCurve";

const WIDTH = 320;
const HEIGHT = 210;
const MARGIN = { left: 52, right: 12, top: 12, bottom: 40 };
const CURVE_STEPS = 80;

interface Axis {
  /** Position along the axis, 0 … 1, of a value. */
  at(value: number): number;
  /** The value at a position 0 … 1. */
  valueAt(position: number): number;
  ticks: number[];
}

/** The smallest of 1, 2, 2.5, 5 times a power of ten that is at least `value` (> 0). */
function roundUp(value: number): number {
  const power = 10 ** Math.floor(Math.log10(value));
  return ([1, 2, 2.5, 5, 10].find((step) => step * power >= value * (1 - 1e-12)) ?? 10) * power;
}

/** An axis from `low` (0 or below) to `high` rounded up, with ticks at its ends and halfway. */
function linearAxis(low: number, high: number): Axis {
  const top = high > 0 ? roundUp(high) : 1;
  const bottom = low < 0 ? -roundUp(-low) : 0;
  const span = top - bottom;
  return { at: (value) => (value - bottom) / span, valueAt: (position) => bottom + position * span, ticks: [bottom, (bottom + top) / 2, top] };
}

/** A logarithmic axis over whole decades around `low` … `high`, with a tick at each decade. */
function logAxis(low: number, high: number): Axis {
  const [a, b] = [Math.floor(Math.log10(low)), Math.ceil(Math.log10(high))];
  const span = Math.max(b - a, 1);
  return {
    at: (value) => (Math.log10(value) - a) / span,
    valueAt: (position) => 10 ** (a + position * span),
    ticks: Array.from({ length: span + 1 }, (_, k) => 10 ** (a + k)),
  };
}

interface CurvePlotProps {
  fit: CurveFit;
  points: readonly StandardPoint[];
  samples: readonly SampleReading[];
  label: string;
  xTitle: string;
  yTitle: string;
}

export function CurvePlot({ fit, points, samples, label, xTitle, yTitle }: CurvePlotProps) {
  const logistic = fit.model === "four-parameter-logistic";
  const amounts = points.map((point) => point.concentration);
  const highest = Math.max(...amounts);
  const x = logistic ? logAxis(Math.min(...amounts), highest) : linearAxis(0, highest);
  const curve = Array.from({ length: CURVE_STEPS + 1 }, (_, k) => {
    const amount = x.valueAt(k / CURVE_STEPS);
    return [amount, curveSignalAt(fit, amount)] as const;
  });
  const shownSamples = samples.filter(
    (sample) => Number.isFinite(sample.concentration) && x.at(sample.concentration) >= 0 && x.at(sample.concentration) <= 1,
  );
  const signals = [...points.map((point) => point.signal), ...curve.map(([, signal]) => signal), ...shownSamples.map((sample) => sample.signal)];
  const y = linearAxis(Math.min(0, ...signals), Math.max(...signals));
  const plotWidth = WIDTH - MARGIN.left - MARGIN.right;
  const plotHeight = HEIGHT - MARGIN.top - MARGIN.bottom;
  const px = (amount: number) => MARGIN.left + x.at(amount) * plotWidth;
  const py = (signal: number) => MARGIN.top + (1 - y.at(signal)) * plotHeight;
  const path = curve.map(([amount, signal], k) => `${k === 0 ? "M" : "L"}${px(amount).toFixed(1)},${py(signal).toFixed(1)}`).join(" ");
  const bottom = MARGIN.top + plotHeight;
  return (
    <svg className="curve-plot" viewBox={`0 0 ${WIDTH} ${HEIGHT}`} role="img" aria-label={label}>
      <title>{label}</title>
      <clipPath id="curve-plot-area">
        <rect x={MARGIN.left} y={MARGIN.top} width={plotWidth} height={plotHeight} />
      </clipPath>
      <g className="curve-plot__axis">
        <line x1={MARGIN.left} y1={bottom} x2={WIDTH - MARGIN.right} y2={bottom} />
        <line x1={MARGIN.left} y1={MARGIN.top} x2={MARGIN.left} y2={bottom} />
        {x.ticks.map((tick, k) => (
          <text key={`x${k}`} x={px(tick)} y={bottom + 14} textAnchor="middle">
            {formatNumber(tick)}
          </text>
        ))}
        {y.ticks.map((tick, k) => (
          <text key={`y${k}`} x={MARGIN.left - 5} y={py(tick) + 3} textAnchor="end">
            {formatNumber(tick)}
          </text>
        ))}
        <text className="curve-plot__title" x={MARGIN.left + plotWidth / 2} y={HEIGHT - 6} textAnchor="middle">
          {xTitle}
        </text>
        <text className="curve-plot__title" transform={`translate(12 ${MARGIN.top + plotHeight / 2}) rotate(-90)`} textAnchor="middle">
          {yTitle}
        </text>
      </g>
      <path className="curve-plot__curve" d={path} clipPath="url(#curve-plot-area)" />
      {shownSamples.map((sample) => (
        <rect
          key={`s${sample.id}`}
          className="curve-plot__sample"
          x={px(sample.concentration) - 3}
          y={py(sample.signal) - 3}
          width={6}
          height={6}
          transform={`rotate(45 ${px(sample.concentration)} ${py(sample.signal)})`}
        />
      ))}
      {points.map((point) => (
        <circle key={`p${point.id}`} className="curve-plot__point" cx={px(point.concentration)} cy={py(point.signal)} r={3.5} />
      ))}
    </svg>
  );
}
