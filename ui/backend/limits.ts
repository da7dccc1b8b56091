/** Time bounds of backend calls, in milliseconds. */

/**
 * One catalogue call, from the first send through a token refresh and its one retry up to the
 * final answer's head: long enough for a slow mobile link, short enough that a view never hangs.
 */
export const REQUEST_TIME_LIMIT_MS = 10_000;

/**
 * The token refresh and the start-up session check. Generous, since giving up signs the user out
 * or keeps a stale session, yet bounded so that a dead network cannot hold start-up forever.
 */
export const SESSION_CALL_TIME_LIMIT_MS = 30_000;
