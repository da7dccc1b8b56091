import { backendUrl } from "./base-url";
import { SESSION_CALL_TIME_LIMIT_MS } from "./limits";
import { clearTokens, currentAccessToken, currentRefreshToken, loadTokens } from "./session-tokens";
import { startTimeLimit } from "./time-limit";
import { refreshAccessToken } from "./token-refresh";

const SESSION_CHECK_PATH = "/api/auth/me";

/**
 * Loads the stored tokens and checks them with the backend, leaving either a usable session or
 * none. An unreachable backend keeps the loaded session, so that going offline never signs out.
 */
export async function restoreSession(): Promise<void> {
  await loadTokens();
  const accessToken = currentAccessToken();
  if (accessToken === null) return;

  const limit = startTimeLimit(SESSION_CALL_TIME_LIMIT_MS);
  let status: number;
  try {
    const response = await fetch(backendUrl() + SESSION_CHECK_PATH, {
      method: "GET",
      headers: { Authorization: `Bearer ${accessToken}` },
      signal: limit.signal,
    });
    status = response.status;
    // Only the status matters; release the connection instead of reading the user record.
    await response.body?.cancel().catch(() => undefined);
  } catch {
    return;
  } finally {
    limit.stop();
  }

  if (status >= 200 && status <= 299) return;
  if (status === 401 && currentRefreshToken() && (await refreshAccessToken())) return;
  await clearTokens();
}
