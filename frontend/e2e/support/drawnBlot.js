// @ts-check
// A large blot drawn inside the page (no image bytes cross to the browser) and dropped as a PNG file
// on the drop zone: grey dots on a lighter membrane, even or shaded from left to right (140 levels
// across).

/**
 * Draws a `size` × `size` blot with dots of `radius` at `dots`, drops it and waits for the canvas. On a
 * shaded membrane an ROI moved sideways by a few pixels changes its sums wherever it lies.
 * @param {import("playwright-core").Page} page
 * @param {{ size: number, dots: { x: number, y: number }[], radius: number, shaded?: boolean }} blot
 */
export async function dropDrawnBlot(page, blot) {
  await page.evaluate(async ({ size, dots, radius, shaded }) => {
    const surface = new OffscreenCanvas(size, size);
    const context = /** @type {OffscreenCanvasRenderingContext2D} */ (surface.getContext("2d"));
    const shading = context.createLinearGradient(0, 0, size, 0);
    shading.addColorStop(0, "rgb(250, 250, 250)");
    shading.addColorStop(1, "rgb(110, 110, 110)");
    context.fillStyle = shaded ? shading : "rgb(225, 225, 225)";
    context.fillRect(0, 0, size, size);
    context.fillStyle = "rgb(60, 60, 60)";
    for (const dot of dots) {
      context.beginPath();
      context.arc(dot.x, dot.y, radius, 0, 2 * Math.PI);
      context.fill();
    }
    const blob = await surface.convertToBlob({ type: "image/png" });
    const transfer = new DataTransfer();
    transfer.items.add(new File([blob], "blot.png", { type: "image/png" }));
    const zone = /** @type {Element} */ (document.querySelector(".drop-zone"));
    for (const type of ["dragenter", "dragover", "drop"]) {
      zone.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, { shaded: false, ...blot });
  await page.locator(".image-canvas__overlay").waitFor();
}
