/** Pauses both sign-in steps keep, so that the user sees each change before the next. */

/** The focus moves into a step this long after it is shown, once its entrance has mostly played. */
export const STEP_FOCUS_DELAY_MS = 400;
/** A success stays on screen this long before the flow moves on, so the user sees it. */
export const SUCCESS_PAUSE_MS = 800;
