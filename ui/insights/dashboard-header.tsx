/** The organiser's avatar, name and handle at the top of the dashboard. */
import { useQuery } from "@tanstack/react-query";
import { VerifiedBadge } from "../frame/badges";
import { profileQuery } from "../frame/queries";

const text = (value: string | null | undefined) => (typeof value === "string" && value !== "" ? value : undefined);

export function DashboardHeader() {
  const { data: profile } = useQuery(profileQuery);
  const firstName = text(profile?.firstName);
  const lastName = text(profile?.lastName);
  const userName = text(profile?.userName);
  const avatarUrl = text(profile?.avatar?.url);
  const title = firstName === undefined ? "Dashboard" : lastName === undefined ? firstName : `${firstName} ${lastName}`;

  return (
    <header className="flex items-center gap-4">
      {avatarUrl !== undefined ? (
        <img src={avatarUrl} alt="" className="size-14 shrink-0 rounded-full object-cover" />
      ) : (
        <div
          aria-hidden="true"
          className="flex size-14 shrink-0 items-center justify-center rounded-full bg-white/10 text-xl font-semibold text-white"
        >
          {firstName?.charAt(0).toUpperCase() ?? ""}
        </div>
      )}
      <div className="min-w-0">
        <div className="flex items-center gap-2">
          <h1 className="truncate text-2xl font-semibold text-white">{title}</h1>
          {profile?.isVerified === true && <VerifiedBadge size={18} />}
        </div>
        <p className="text-sm text-slate-400">
          {userName !== undefined ? `@${userName}` : "Your event management overview"}
        </p>
      </div>
    </header>
  );
}
