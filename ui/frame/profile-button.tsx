import { useQuery } from "@tanstack/react-query";
import { VerifiedBadge } from "./badges";
import { profileQuery } from "./queries";

const PLACEHOLDER_INITIAL = "T";

/** The signed-in person's avatar and handle; a click opens their profile. */
export function ProfileButton({ collapsed, onOpen }: { collapsed: boolean; onOpen: () => void }) {
  const { data: profile } = useQuery(profileQuery);
  const avatarUrl = profile?.avatar?.url;
  const userName = profile?.userName;
  const initial = profile?.firstName?.charAt(0).toUpperCase() || PLACEHOLDER_INITIAL;

  return (
    <button
      type="button"
      data-no-drag
      onClick={onOpen}
      title={collapsed ? (userName ? `@${userName}` : "Profile") : undefined}
      aria-label={collapsed ? (userName ? `@${userName}` : "Profile") : undefined}
      className={`flex min-w-0 items-center gap-2.5 rounded-lg p-1 hover:bg-white/5 ${collapsed ? "justify-center" : "w-full"}`}
    >
      {avatarUrl ? (
        <img src={avatarUrl} alt="" className="size-8 shrink-0 rounded-full object-cover" />
      ) : (
        <span
          aria-hidden={collapsed ? undefined : "true"}
          className="flex size-8 shrink-0 items-center justify-center rounded-full bg-brand/20 text-sm font-semibold text-brand"
        >
          {initial}
        </span>
      )}
      {!collapsed && (
        <span className="flex min-w-0 items-center gap-1 text-sm font-medium text-white">
          {userName ? (
            <>
              <span className="truncate">@{userName}</span>
              {profile?.isVerified === true && <VerifiedBadge size={14} />}
            </>
          ) : (
            <span>Tavelo</span>
          )}
        </span>
      )}
    </button>
  );
}
