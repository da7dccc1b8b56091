/**
 * The theme's colours for code that cannot use a utility class: canvas drawing, SVG strokes and
 * inline styles. The build reads them out of theme.css (see vite.config.ts), the same file that
 * defines the Tailwind tokens, so the two never drift.
 */
declare const __TAVELO_THEME_COLOURS__: Readonly<Record<string, string>>;

function token(name: string): string {
  const value = __TAVELO_THEME_COLOURS__[name];
  if (value === undefined) throw new Error(`frame/theme.css defines no --color-${name}`);
  return value;
}

export const palette = {
  brand: token("brand"),
  brandSoft: token("brand-soft"),
  verified: token("verified"),
  page: token("page"),
  body: token("body"),
  quiet: token("quiet"),
  faint: token("faint"),
  axis: token("axis"),
  tooltip: token("tooltip"),
  series: {
    emerald: token("series-emerald"),
    violet: token("series-violet"),
    amber: token("series-amber"),
    pink: token("series-pink"),
    cyan: token("series-cyan"),
    orange: token("series-orange"),
    purple: token("series-purple"),
    red: token("series-red"),
  },
} as const;

/** "#rrggbb" at the given opacity, as canvas gradients take it. */
export function withOpacity(hex: string, opacity: number): string {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  if (match === null) return hex;
  const [red, green, blue] = match.slice(1).map((pair) => Number.parseInt(pair, 16));
  return `rgba(${red},${green},${blue},${opacity})`;
}
