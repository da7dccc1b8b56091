import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { palette } from "../frame/palette";
import { readThemeColours, ThemeColourError } from "./theme-colours";

const THEME = join(dirname(fileURLToPath(import.meta.url)), "../frame/theme.css");

describe("readThemeColours", () => {
  it("reads every colour token, leaving comments and other tokens aside", () => {
    const css = `@theme static {
      /* --color-old: #000000; */
      --color-brand: #3390FF;
      --font-sans: Inter;
      --color-series-red:#ef4444 ;
    }`;
    expect(readThemeColours(css)).toEqual({ brand: "#3390ff", "series-red": "#ef4444" });
  });

  it.each([
    ["a short hex", "--color-brand: #39f;", /#rrggbb/],
    ["an oklch value", "--color-brand: oklch(70% 0.1 250);", /#rrggbb/],
    ["a value with opacity", "--color-brand: #3390ff80;", /#rrggbb/],
    ["a token given twice", "--color-brand: #3390ff; --color-brand: #000000;", /twice/],
  ])("refuses %s", (_case, css, message) => {
    expect(() => readThemeColours(css)).toThrow(ThemeColourError);
    expect(() => readThemeColours(css)).toThrow(message);
  });

  it("hands the palette the theme's own values through the build", () => {
    const theme = readThemeColours(readFileSync(THEME, "utf8"));
    expect(palette.brand).toBe(theme["brand"]);
    expect(palette.quiet).toBe(theme["quiet"]);
    expect(palette.series.violet).toBe(theme["series-violet"]);
  });
});
