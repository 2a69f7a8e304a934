// The root's update state: the one check per start, the found update, the busy flag and the install.
import { useCallback, useEffect, useRef, useState } from "react";
import { desktopHost } from "../host/hostBridge";
import { checkForUpdate, installUpdate, type FoundUpdate, type UpdateStatus } from "./updateCheck";

export interface UpdateState {
  status: UpdateStatus;
  update: FoundUpdate | null;
  busy: boolean;
  install: () => void;
}

export function useUpdate(): UpdateState {
  const [status, setStatus] = useState<UpdateStatus>("idle");
  const [update, setUpdate] = useState<FoundUpdate | null>(null);
  const [busy, setBusy] = useState(false);
  const checked = useRef(false);
  const installing = useRef(false);

  useEffect(() => {
    // Once per start, also where effects run twice while developing.
    if (checked.current) return;
    checked.current = true;
    void checkForUpdate(desktopHost()).then((outcome) => {
      setUpdate(outcome.status === "available" ? outcome.update : null);
      setStatus(outcome.status);
    });
  }, []);

  const install = useCallback(() => {
    if (!update || installing.current) return;
    installing.current = true;
    setBusy(true);
    setStatus("installing");
    installUpdate(desktopHost(), update).catch(() => {
      installing.current = false;
      setBusy(false);
      setStatus("error");
    });
  }, [update]);

  return { status, update, busy, install };
}
