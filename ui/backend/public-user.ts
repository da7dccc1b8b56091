import { apiPath } from "./api-path";
import { backendUrl } from "./base-url";
import type { BackendId, MediaLink } from "./backend-records";

export interface PublicUser {
  firstName?: string | null;
  lastName?: string | null;
  userName?: string | null;
  isVerified?: boolean | null;
  avatar?: MediaLink | null;
  avatarUrl?: string | null;
  isFollowing?: boolean | null;
}

/**
 * A user's public card, read directly without the session: no bearer token, no refresh. The
 * parsed body is answered whatever the status; anything unreadable answers null.
 */
export async function getPublicUser(userId: BackendId): Promise<PublicUser | null> {
  try {
    const response = await fetch(backendUrl() + apiPath`/api/users/${userId}/public`);
    return (await response.json()) as PublicUser | null;
  } catch {
    return null;
  }
}
