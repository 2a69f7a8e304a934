// The update check and install: the host calls behind the update banner.
import type { HostBridge } from "../host/hostBridge";

export type UpdateStatus = "idle" | "available" | "none" | "error" | "installing";

/** A newer release the host offered; only `version` is shown, `rid` goes back to the install. */
export interface FoundUpdate {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: unknown;
  available: true;
}

export type CheckOutcome = { status: "available"; update: FoundUpdate } | { status: "none" | "error" };

function isUpdateRecord(value: unknown): value is Omit<FoundUpdate, "available"> {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record["rid"] === "number" && typeof record["version"] === "string";
}

/** Asks the host once whether a newer release exists; every failure, a missing host included, is "error". */
export async function checkForUpdate(host: HostBridge | null): Promise<CheckOutcome> {
  try {
    if (!host) throw new Error("no desktop host");
    const answer = await host.invoke("plugin:updater|check", {});
    if (answer === null) return { status: "none" };
    if (!isUpdateRecord(answer)) return { status: "error" };
    return { status: "available", update: { ...answer, available: true } };
  } catch {
    return { status: "error" };
  }
}

/**
 * Downloads, verifies and installs `update`, then restarts the application. Resolves only if the
 * restart returns, which it does not on success; rejects when either call fails.
 */
export async function installUpdate(host: HostBridge | null, update: FoundUpdate): Promise<void> {
  if (!host) throw new Error("no desktop host");
  // The download's progress messages are not shown.
  const onEvent = new host.Channel(() => {});
  await host.invoke("plugin:updater|download_and_install", { rid: update.rid, onEvent });
  await host.invoke("plugin:process|restart");
}
