/** The card every view draws its groups on: a rounded, faintly lit box with a thin border. */
import { createElement } from "react";
import type { ComponentPropsWithoutRef } from "react";

/** How strongly a panel stands out: the common flat card, a slightly lighter one, a chosen one. */
const SURFACES = {
  flat: "border-white/10 bg-white/[0.02]",
  raised: "border-white/10 bg-white/[0.03]",
  selected: "border-white/25 bg-white/[0.06]",
} as const;

export type PanelSurface = keyof typeof SURFACES;

/** The elements a panel is drawn as; a clickable card is a button, a group of figures a list. */
type PanelElement = "div" | "section" | "button" | "dl";

export type PanelProps<Element extends PanelElement> = {
  as?: Element;
  surface?: PanelSurface;
  /** A card that opens or selects something lights its border under the pointer. */
  interactive?: boolean;
} & ComponentPropsWithoutRef<Element>;

export function Panel<Element extends PanelElement = "div">({
  as,
  surface = "flat",
  interactive = false,
  className = "",
  ...rest
}: PanelProps<Element>) {
  const hover = interactive ? "hover:border-white/20" : "";
  return createElement(as ?? "div", {
    ...rest,
    className: `rounded-xl border ${SURFACES[surface]} ${hover} ${className}`,
  });
}
