// Opens the page in a browser context and records every policy violation and page error.
import type { BrowserContext, Page } from "playwright-core";

export interface WorkbenchPage {
  page: Page;
  /** Policy violations reported by the browser console. */
  consoleViolations: string[];
  pageErrors: string[];
}

declare global {
  interface Window {
    policyViolations: string[];
  }
}

export async function openWorkbench(context: BrowserContext, url: string): Promise<WorkbenchPage> {
  const page = await context.newPage();
  const consoleViolations: string[] = [];
  const pageErrors: string[] = [];
  page.on("console", (message) => {
    if (/Content Security Policy|Refused to/i.test(message.text())) consoleViolations.push(message.text());
  });
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.addInitScript(() => {
    window.policyViolations = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      window.policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`),
    );
  });
  await page.goto(url);
  return { page, consoleViolations, pageErrors };
}

/** Policy violations seen by the page itself, plus those the console reported. */
export async function allViolations(workbench: WorkbenchPage): Promise<string[]> {
  return [...(await workbench.page.evaluate(() => window.policyViolations)), ...workbench.consoleViolations];
}

export function engineStatus(page: Page): Promise<string | null> {
  return page.locator(".workspace").getAttribute("data-engine-status");
}

export async function waitForEngineStatus(page: Page, status: "ready" | "error"): Promise<void> {
  await page.locator(`.workspace[data-engine-status="${status}"]`).waitFor();
}
