import { invokeNative } from "./native-command";

/** Storage keys; the backend hands out tokens under the same field names. */
export const ACCESS_TOKEN_KEY = "accessToken";
export const REFRESH_TOKEN_KEY = "refreshToken";

interface SessionTokens {
  access: string | null;
  refresh: string | null;
}

const tokens: SessionTokens = { access: null, refresh: null };

/** The in-memory access token, for the request layer's own synchronous use. */
export function currentAccessToken(): string | null {
  return tokens.access;
}

export function currentRefreshToken(): string | null {
  return tokens.refresh;
}

/**
 * Fills the in-memory tokens from the shell's store; empty or missing answers change nothing. The
 * two are asked for together: each is a round trip to the system keyring.
 */
export async function loadTokens(): Promise<void> {
  const [access, refresh] = await Promise.all([
    invokeNative("get_token", { key: ACCESS_TOKEN_KEY }),
    invokeNative("get_token", { key: REFRESH_TOKEN_KEY }),
  ]);
  if (typeof access === "string" && access !== "") tokens.access = access;
  if (typeof refresh === "string" && refresh !== "") tokens.refresh = refresh;
}

/** Adopts a token pair at once, then persists it; a store that fails leaves the pair in memory. */
export async function setTokens(accessToken: string, refreshToken: string): Promise<void> {
  tokens.access = accessToken;
  tokens.refresh = refreshToken;
  await Promise.all([
    invokeNative("store_token", { key: ACCESS_TOKEN_KEY, value: accessToken }),
    invokeNative("store_token", { key: REFRESH_TOKEN_KEY, value: refreshToken }),
  ]);
}

type ClearedListener = () => void;
const clearedListeners = new Set<ClearedListener>();

/**
 * Calls `listener` every time the tokens are cleared, by a log-out or by the request layer when the
 * backend refuses to renew the session (it was signed out from another device, or expired).
 * Answers the function that stops the calls.
 */
export function onTokensCleared(listener: ClearedListener): () => void {
  clearedListeners.add(listener);
  return () => clearedListeners.delete(listener);
}

export async function clearTokens(): Promise<void> {
  tokens.access = null;
  tokens.refresh = null;
  try {
    await invokeNative("clear_tokens");
  } finally {
    for (const listener of [...clearedListeners]) listener();
  }
}

/** Asynchronous like the rest of the session functions, so a store that must be asked can stand behind it. */
export function getAccessToken(): Promise<string | null> {
  return Promise.resolve(tokens.access);
}
