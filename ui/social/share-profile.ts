/** Sharing the user's own profile: the system share sheet where there is one, else the clipboard. */
import { SITE_URL } from "../backend/index";

export interface ProfileShare {
  title: string;
  text: string;
  url: string;
}

export function profileShare(userName: string | null | undefined, siteUrl: string = SITE_URL): ProfileShare {
  if (!userName) return { title: "Tavelo", text: "Check out Tavelo!", url: siteUrl };
  return {
    title: "Tavelo",
    text: `Check out @${userName} on Tavelo!`,
    url: `${siteUrl}/@${encodeURIComponent(userName)}`,
  };
}

/** Resolves once shared or copied; rejects when neither worked (or the user closed the sheet). */
export async function shareProfile(userName: string | null | undefined): Promise<void> {
  const share = profileShare(userName);
  if (typeof navigator.share === "function") {
    await navigator.share(share);
    return;
  }
  await navigator.clipboard.writeText(share.url);
}
