// The template row: the Templates button that opens the list, the name field and Save.
import { useState } from "react";
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import type { Placement } from "../placement/usePlacement";
import { templateName } from "../templates";
import { ToolButton } from "./ToolButton";

interface TemplateRowProps {
  lang: Language;
  placement: Placement;
  listOpen: boolean;
  onToggleList: () => void;
}

export function TemplateRow({ lang, placement, listOpen, onToggleList }: TemplateRowProps) {
  const [typedName, setTypedName] = useState("");
  const save = () => {
    if (placement.saveTemplate(typedName)) setTypedName("");
  };
  return (
    <div className="template-row">
      <ToolButton marked={listOpen} onClick={onToggleList}>
        {`💾 ${text("tool", lang, "loadTemplate")}`}
      </ToolButton>
      <input
        type="text"
        className="panel-field template-row__name"
        placeholder={text("tool", lang, "templateName")}
        aria-label={text("tool", lang, "templateName")}
        value={typedName}
        onChange={(event) => setTypedName(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") save();
        }}
      />
      <ToolButton className="tool-btn--primary" disabled={templateName(typedName) === ""} onClick={save}>
        {text("tool", lang, "saveTemplate")}
      </ToolButton>
    </div>
  );
}
