/** How the start of an event attached to a post reads on its card. */
import { formatRelativeTime } from "../frame/format";
import type { DateInput } from "../frame/format";

const START_DAY = new Intl.DateTimeFormat(undefined, { weekday: "short", month: "short", day: "numeric" });
const START_TIME = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });

/**
 * A start still ahead reads as a day and a time in the user's locale ("Sat, Mar 14 · 8:00 PM"), as
 * "in 3d" says little about when to be there; one that has passed reads as how long ago it was.
 */
export function formatEventStart(input: DateInput, now: number = Date.now()): string {
  const start = input instanceof Date ? input : new Date(input);
  if (Number.isNaN(start.getTime())) return "";
  if (start.getTime() <= now) return formatRelativeTime(start, now);
  return `${START_DAY.format(start)} \u00b7 ${START_TIME.format(start)}`;
}
