// The hidden file chooser restricted to PNG, JPEG and TIFF. Its selection is cleared after every choice,
// so choosing the same file again delivers it again.
import type { Ref } from "react";
import { CHOOSER_ACCEPT } from "./fileCheck";

export function ImageFileChooser({ ref, onFile }: { ref: Ref<HTMLInputElement>; onFile: (file: File) => void }) {
  return (
    <input
      ref={ref}
      type="file"
      accept={CHOOSER_ACCEPT}
      hidden
      onChange={(event) => {
        const file = event.currentTarget.files?.[0];
        event.currentTarget.value = "";
        if (file) onFile(file);
      }}
    />
  );
}
