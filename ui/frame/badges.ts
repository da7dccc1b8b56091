/** Badge colours for statuses and attendee tags, and the verified-person glyph. */
import { createElement } from "react";
import type { ReactNode } from "react";
import { palette } from "./palette";

/** The tint of a pill is its colour at about a tenth (0x1a of 0xff). */
const TINT_ALPHA = "1a";

export interface BadgeColour {
  /** The pill's background. */
  tint: string;
  /** The pill's text. */
  text: string;
}

export const badgePalette = {
  grey: { tint: `${palette.faint}${TINT_ALPHA}`, text: palette.quiet },
  brand: { tint: `${palette.brand}${TINT_ALPHA}`, text: palette.brandSoft },
  emerald: { tint: "#00bb7f1a", text: "oklch(76.5% .177 163.223)" },
  amber: { tint: "#f99c001a", text: "oklch(82.8% .189 84.429)" },
  red: { tint: "#fb2c361a", text: "oklch(70.4% .191 22.216)" },
  purple: { tint: "#ac4bff1a", text: "oklch(71.4% .203 305.504)" },
  pink: { tint: "#f6339a1a", text: "oklch(71.8% .202 349.761)" },
} as const satisfies Record<string, BadgeColour>;

/** Event states first, then attendee and RSVP states: one table serves both. */
export const statusBadgeColours: Readonly<Record<string, BadgeColour>> = {
  draft: badgePalette.grey,
  published: badgePalette.brand,
  active: badgePalette.emerald,
  finished: badgePalette.grey,
  cancelled: badgePalette.red,
  confirmed: badgePalette.emerald,
  verified: badgePalette.emerald,
  checked_in: badgePalette.emerald,
  signed_up: badgePalette.brand,
  pending: badgePalette.amber,
  requested: badgePalette.amber,
  rejected: badgePalette.red,
  cancelled_attendee: badgePalette.red,
  no_show: badgePalette.red,
};

/** Attendee tags (ticket tiers). */
export const tierBadgeColours: Readonly<Record<string, BadgeColour>> = {
  VIP: badgePalette.amber,
  "Line Skip": badgePalette.emerald,
  Backstage: badgePalette.purple,
  Comp: badgePalette.brand,
  "Plus One": badgePalette.pink,
};

// Own keys only, so that a status such as "constructor" is grey rather than an object method.
function colourIn(table: Readonly<Record<string, BadgeColour>>, value: string | null | undefined): BadgeColour {
  return value != null && Object.hasOwn(table, value) ? (table[value] ?? badgePalette.grey) : badgePalette.grey;
}

export const statusBadgeColour = (status: string | null | undefined) => colourIn(statusBadgeColours, status);
export const tierBadgeColour = (tag: string | null | undefined) => colourIn(tierBadgeColours, tag);

/** A pill in one of the badge colours. */
export function Badge({ colour, children }: { colour: BadgeColour; children: ReactNode }) {
  return createElement(
    "span",
    {
      className: "inline-flex items-center rounded-full px-2 py-0.5 text-xs font-medium whitespace-nowrap",
      style: { backgroundColor: colour.tint, color: colour.text },
    },
    children,
  );
}

const VERIFIED_SEAL_PATH =
  "M23 12l-2.44-2.79.34-3.69-3.61-.82-1.89-3.2L12 2.96 8.6 1.5 6.71 4.69 3.1 5.5l.34 3.7L1 12l2.44 2.79-.34 3.7 3.61.82L8.6 22.5 12 21.04l3.4 1.46 1.89-3.19 3.61-.82-.34-3.69L23 12zm-12.91 4.72l-3.8-3.8 1.48-1.48 2.32 2.33 5.85-5.87 1.48 1.48-7.33 7.34z";

/** The seal with a check shown after a verified person's name. */
export function VerifiedBadge({ size = 16 }: { size?: number }) {
  return createElement(
    "svg",
    {
      width: size,
      height: size,
      viewBox: "0 0 24 24",
      role: "img",
      "aria-label": "Verified",
      className: "shrink-0",
    },
    createElement("path", { d: VERIFIED_SEAL_PATH, fill: palette.verified }),
  );
}
