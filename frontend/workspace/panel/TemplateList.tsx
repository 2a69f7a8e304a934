// The saved templates, in list order: a press on a name loads that template, "×" deletes it.
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import type { RoiTemplate } from "../../model/roi";
import { radiusText } from "./radiusText";

interface TemplateListProps {
  lang: Language;
  templates: readonly RoiTemplate[];
  onLoad: (template: RoiTemplate) => void;
  onDelete: (name: string) => void;
}

export function TemplateList({ lang, templates, onLoad, onDelete }: TemplateListProps) {
  if (templates.length === 0) return <p className="template-list template-list--empty">{text("tool", lang, "noTemplates")}</p>;
  return (
    <ul className="template-list">
      {templates.map((template) => (
        <li key={template.name} className="template-list__item">
          <button type="button" className="template-list__load" onClick={() => onLoad(template)}>
            <span className="template-list__name">{template.name}</span>
            <span className="template-list__detail">{`${template.rois.length} ROIs · r=${radiusText(template.defaultRadius)}`}</span>
          </button>
          <button
            type="button"
            className="template-list__delete"
            title={text("tool", lang, "deleteTemplate")}
            onClick={() => onDelete(template.name)}
          >
            ×
          </button>
        </li>
      ))}
    </ul>
  );
}
