import { backendUrl } from "./base-url";
import { nonEmptyText } from "./json-fields";
import { SESSION_CALL_TIME_LIMIT_MS } from "./limits";
import { clearTokens, currentRefreshToken, setTokens } from "./session-tokens";
import { startTimeLimit } from "./time-limit";

export const REFRESH_PATH = "/api/auth/refresh";

// Every request that meets a 401 while an exchange is running shares this one result.
let inFlight: Promise<boolean> | null = null;

/** Obtains a new access token with the refresh token; true when one was obtained. Single flight. */
export async function refreshAccessToken(): Promise<boolean> {
  const refreshToken = currentRefreshToken();
  if (!refreshToken) return false;
  if (inFlight !== null) return inFlight;
  inFlight = exchange(refreshToken);
  try {
    return await inFlight;
  } finally {
    inFlight = null;
  }
}

async function exchange(refreshToken: string): Promise<boolean> {
  const limit = startTimeLimit(SESSION_CALL_TIME_LIMIT_MS);
  let answer: unknown;
  try {
    const response = await fetch(backendUrl() + REFRESH_PATH, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ refreshToken }),
      signal: limit.signal,
    });
    if (!response.ok) {
      // The backend refused this refresh token: the session is over.
      await clearTokens();
      return false;
    }
    answer = await response.json();
  } catch {
    // Unreachable backend or unreadable answer: the session may still be good, keep it.
    return false;
  } finally {
    limit.stop();
  }
  const accessToken = nonEmptyText(answer, "accessToken");
  if (accessToken === undefined) return false;
  const nextRefreshToken = nonEmptyText(answer, "refreshToken") ?? currentRefreshToken() ?? refreshToken;
  await setTokens(accessToken, nextRefreshToken);
  return true;
}
