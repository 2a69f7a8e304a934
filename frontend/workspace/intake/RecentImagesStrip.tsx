// The recent images beside Replace Image: a thumbnail tile per entry, the active one marked, each
// with a remove button shown while the pointer is over the tile.
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import type { RecentImage } from "./recentImages";

interface RecentImagesStripProps {
  lang: Language;
  entries: readonly RecentImage[];
  activeId: string | null;
  onOpen: (entry: RecentImage) => void;
  onRemove: (id: string) => void;
}

export function RecentImagesStrip({ lang, entries, activeId, onOpen, onRemove }: RecentImagesStripProps) {
  if (entries.length === 0) return null;
  const remove = text("tool", lang, "removeHistory");
  return (
    <div className="recent-images">
      <span className="recent-images__label">{text("tool", lang, "history")}</span>
      {entries.map((entry) => {
        const active = entry.id === activeId;
        return (
          <div key={entry.id} className={`recent-image${active ? " is-active" : ""}`}>
            <button
              type="button"
              className="recent-image__open"
              title={`${entry.name} · ${entry.width}×${entry.height}`}
              aria-current={active || undefined}
              onClick={() => onOpen(entry)}
            >
              <img src={entry.thumbUrl} alt={entry.name} />
            </button>
            <button type="button" className="recent-image__remove" title={remove} aria-label={remove} onClick={() => onRemove(entry.id)}>
              ×
            </button>
          </div>
        );
      })}
    </div>
  );
}
