/** Units for the time limits of queries, timers and date arithmetic: write `2 * MINUTE_MS`. */
export const SECOND_MS = 1_000;
export const MINUTE_MS = 60 * SECOND_MS;
