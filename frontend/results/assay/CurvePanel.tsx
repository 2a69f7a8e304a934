// The standard-curve panel: the model the user chooses, then either the reason no curve was fitted
// or its parameters, R², the plot and every sample's concentration read off it with its flags.
import type { CurveModel, CurveReading } from "../../engine-adapter/types";
import { CURVE_MODELS } from "../../model/assay";
import type { AssayTextKey } from "../../text/assayTexts";
import type { Language } from "../../text/language";
import { assayTextOf, shownNumber, shownParameter, withUnit } from "./assayFormat";
import { AssayTable } from "./AssayTable";
import type { AssayEdits } from "./assayEdits";
import { CurvePlot } from "./CurvePlot";
import { isFitted, type StandardCurve } from "./standardCurve";

/** The names of a model's parameters, in the engine's order, and its equation. */
function modelTerms(model: CurveModel, t: (key: AssayTextKey) => string): { names: string[]; equation: string } {
  const [slope, intercept] = [t("slope"), t("intercept")];
  if (model === "linear") return { names: [slope, intercept], equation: `y = ${slope} · x + ${intercept}` };
  if (model === "linear-through-origin") return { names: [slope], equation: `y = ${slope} · x` };
  return { names: ["a", "b", "c", "d"], equation: "y = d + (a − d) / (1 + (x / c)^b)" };
}

/** The texts of a reading's flags. */
export function readingFlags(reading: CurveReading, lang: Language): string[] {
  const t = assayTextOf(lang);
  return [
    ...(reading.belowStandards ? [t("belowStandards")] : []),
    ...(reading.aboveStandards ? [t("aboveStandards")] : []),
    ...(reading.notInvertible ? [t("notInvertible")] : []),
  ];
}

interface CurvePanelProps {
  lang: Language;
  curve: StandardCurve;
  unit: string;
  labels: ReadonlyMap<number, string>;
  edits: AssayEdits;
}

export function CurvePanel({ lang, curve, unit, labels, edits }: CurvePanelProps) {
  const t = assayTextOf(lang);
  const terms = modelTerms(curve.model, t);
  return (
    <div className="assay-panel">
      <h3 className="assay-panel__title">{t("curveHeading")}</h3>
      <label className="assay-field">
        <span>{t("model")}</span>
        <select
          className="assay-input"
          value={curve.model}
          onChange={(event) => edits.settings({ curveModel: event.target.value as CurveModel })}
        >
          {CURVE_MODELS.map((model) => (
            <option key={model} value={model}>
              {t(model)}
            </option>
          ))}
        </select>
      </label>
      {curve.blanksLeftOut > 0 && <p className="assay-note">{`${curve.blanksLeftOut} ${t("blanksLeftOut")}`}</p>}
      {curve.withoutAmount > 0 && <p className="assay-note">{`${curve.withoutAmount} ${t("withoutAmount")}`}</p>}
      {isFitted(curve) ? (
        <>
          <p className="assay-equation">{terms.equation}</p>
          <dl className="assay-parameters">
            {terms.names.map((name, p) => (
              <div key={name}>
                <dt>{name}</dt>
                <dd>{shownParameter(curve.fit.parameters[p]!)}</dd>
              </div>
            ))}
            <div>
              <dt>{t("rSquared")}</dt>
              <dd>{shownParameter(curve.fit.rSquared)}</dd>
            </div>
            {curve.model === "four-parameter-logistic" && (
              <div>
                <dt>{t("iterations")}</dt>
                <dd>{curve.fit.iterations}</dd>
              </div>
            )}
          </dl>
          <CurvePlot
            fit={curve.fit}
            points={curve.points}
            samples={curve.samples}
            label={t("plotLabel")}
            xTitle={withUnit(t("concentration"), unit)}
            yTitle={t("signal")}
          />
          {curve.samples.length > 0 && (
            <>
              <h4 className="assay-panel__subtitle">{t("samplesHeading")}</h4>
              <AssayTable
                headers={["ROI", t("signal"), withUnit(t("concentration"), unit), ""]}
                rows={curve.samples.map((sample) => {
                  const flags = readingFlags(sample, lang);
                  return {
                    key: sample.id,
                    name: labels.get(sample.id) ?? `#${sample.id}`,
                    cells: [
                      { content: shownNumber(sample.signal) },
                      { content: shownNumber(sample.concentration) },
                      { content: flags.join("; "), flagged: true },
                    ],
                  };
                })}
              />
            </>
          )}
        </>
      ) : (
        <p className="assay-message" role="status">
          {curve.fit === null || curve.fit.status === "fitted" ? t("refused") : t(curve.fit.status)}
        </p>
      )}
    </div>
  );
}
