// Under the template row: the stored templates left out when the store was read, or why the last
// template was not saved, in the current language.
import type { Language } from "../../text/language";
import { TEMPLATE_NOT_SAVED, TEMPLATE_PROBLEMS, TEMPLATE_STORE_REFUSED, TEMPLATES_LEFT_OUT } from "../../text/placeTexts";
import type { TemplateNotice as Notice } from "../templates";

export function templateNoticeText(notice: Notice, lang: Language): string {
  if (notice.kind === "left-out") {
    return TEMPLATES_LEFT_OUT[lang](notice.refused.map(({ name, problem }) => ({ name, reason: TEMPLATE_PROBLEMS[lang][problem] })));
  }
  const reason = notice.problem === "store-refused" ? TEMPLATE_STORE_REFUSED[lang] : TEMPLATE_PROBLEMS[lang][notice.problem];
  return TEMPLATE_NOT_SAVED[lang](notice.name, reason);
}

export function TemplateNotice({ lang, notice }: { lang: Language; notice: Notice }) {
  return (
    <p className="template-notice" role="alert">
      {templateNoticeText(notice, lang)}
    </p>
  );
}
