import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { palette, withOpacity } from "./palette";

// A path, not `new URL(..., import.meta.url)`: the bundler would turn that into an asset address.
const here = dirname(fileURLToPath(import.meta.url));

describe("the palette", () => {
  it("keeps the brand blue that the entry page paints before any stylesheet loads", () => {
    const entryPage = readFileSync(join(here, "../index.html"), "utf8");
    expect(entryPage.toLowerCase()).toContain(`solid ${palette.brand}`);
  });

  it.each([
    ["#3390ff", 0.25, "rgba(51,144,255,0.25)"],
    ["#94A3B8", 0.08, "rgba(148,163,184,0.08)"],
    ["not a colour", 0.5, "not a colour"],
  ])("gives %s at opacity %s as %s", (hex, opacity, translucent) => {
    expect(withOpacity(hex, opacity)).toBe(translucent);
  });
});
