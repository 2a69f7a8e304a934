// The window's word that a download could not be saved, as the page shows it.
import { describe, expect, it } from "vitest";
import { servedBuild } from "./support/servedBuild";

const served = servedBuild();

describe("a download the window could not save", () => {
  it("is told above the workbench in the interface language until dismissed", async () => {
    const { page, pageErrors } = await served.openWorkbench();
    const tell = (detail: unknown) =>
      page.evaluate((detail) => window.dispatchEvent(new CustomEvent("maculon:download-failed", { detail })), detail);
    const notice = page.getByRole("alert");

    await tell({ fileName: "maculon-analysis.csv", reason: "Permission denied" });
    expect(await notice.locator(".download-failure__text").textContent()).toBe(
      "「maculon-analysis.csv」無法儲存到「下載」資料夾（Permission denied）。請確認該資料夾存在且可寫入後再試一次。",
    );
    await page.locator(".language-button").click();
    expect(await notice.locator(".download-failure__text").textContent()).toBe(
      '"maculon-analysis.csv" could not be saved to the Downloads folder (Permission denied). Check that the folder exists and can be written to, then try again.',
    );
    await tell({});
    expect(await notice.locator(".download-failure__text").textContent()).toBe(
      "The download could not be saved to the Downloads folder. Check that the folder exists and can be written to, then try again.",
    );
    await notice.getByRole("button", { name: "Dismiss" }).click();
    expect(await page.locator(".download-failure").count()).toBe(0);
    expect(pageErrors).toEqual([]);
    await page.close();
  });
});
