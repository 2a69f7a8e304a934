// The strip of batch images: each with its thumbnail, name and state, the one being looked at marked.
// A tile draws again only when its own image changes, so each answer of a worker redraws one tile.
import { memo } from "react";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import type { BatchFailure } from "./batchProtocol";
import type { BatchItem } from "./batchRun";

/** Why an image has no results, in the interface language: the intake's own refusal texts, or the engine's failure. */
export function failureText(lang: Language, failure: BatchFailure): string {
  return failure === "engine" ? text("batch", lang, "engine") : text("tool", lang, failure);
}

interface BatchStripProps {
  lang: Language;
  items: readonly BatchItem[];
  currentId: number | null;
  onSelect: (id: number) => void;
}

export function BatchStrip({ lang, items, currentId, onSelect }: BatchStripProps) {
  return (
    <ol className="batch-strip" aria-label={text("batch", lang, "strip")}>
      {items.map((item) => (
        <BatchTile key={item.id} lang={lang} item={item} current={item.id === currentId} onSelect={onSelect} />
      ))}
    </ol>
  );
}

interface BatchTileProps {
  lang: Language;
  item: BatchItem;
  current: boolean;
  onSelect: (id: number) => void;
}

const BatchTile = memo(function BatchTile({ lang, item, current, onSelect }: BatchTileProps) {
  const state = text("batch", lang, item.status);
  const reason = item.failure === null ? null : failureText(lang, item.failure);
  return (
    <li>
      <button
        type="button"
        className={`batch-tile batch-tile--${item.status}`}
        aria-current={current}
        title={reason === null ? item.file.name : `${item.file.name}: ${reason}`}
        onClick={() => onSelect(item.id)}
      >
        <span className="batch-tile__picture">{item.thumbnailUrl !== null && <img src={item.thumbnailUrl} alt="" />}</span>
        <span className="batch-tile__name">{item.file.name}</span>
        <span className="batch-tile__state" data-status={item.status}>
          {state}
        </span>
        {reason !== null && <span className="batch-tile__reason">{reason}</span>}
      </button>
    </li>
  );
});
