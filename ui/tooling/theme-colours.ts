/**
 * The colour tokens of frame/theme.css as name -> "#rrggbb", read at build time so that code which
 * cannot take a utility class (canvas drawing, inline styles) uses the very values the classes use.
 * Chart code mixes opacity into these values, so a token in any other form stops the build.
 */
const COLOUR_TOKEN = /--color-([a-z0-9-]+)\s*:\s*([^;]+);/g;
const HEX_COLOUR = /^#[0-9a-f]{6}$/i;
const COMMENT = /\/\*[\s\S]*?\*\//g;

export class ThemeColourError extends Error {
  override name = "ThemeColourError";
}

export function readThemeColours(css: string): Record<string, string> {
  const colours: Record<string, string> = {};
  for (const [, name = "", raw = ""] of css.replace(COMMENT, "").matchAll(COLOUR_TOKEN)) {
    const value = raw.trim();
    if (!HEX_COLOUR.test(value)) throw new ThemeColourError(`--color-${name} is "${value}"; theme colours are #rrggbb`);
    if (Object.hasOwn(colours, name)) throw new ThemeColourError(`--color-${name} is defined twice`);
    colours[name] = value.toLowerCase();
  }
  return colours;
}
