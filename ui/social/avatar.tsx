/** A round picture of a person or venue, or a grey disc with an initial where there is none. */

export interface AvatarProps {
  url?: string | null | undefined;
  /** Shown on the disc when there is no picture; may be empty. */
  initial: string;
  /** Size and type size, as utility classes. */
  className: string;
}

export function Avatar({ url, initial, className }: AvatarProps) {
  if (url) return <img src={url} alt="" className={`shrink-0 rounded-full object-cover ${className}`} />;
  return (
    <span
      aria-hidden="true"
      className={`flex shrink-0 items-center justify-center rounded-full bg-white/10 font-semibold text-slate-300 ${className}`}
    >
      {initial}
    </span>
  );
}

/** The upper-case first letter of a name, or the fallback when the name is missing or empty. */
export function initialOf(name: string | null | undefined, fallback = ""): string {
  return name ? name.charAt(0).toUpperCase() : fallback;
}

/** First and last name joined by a space, trimmed; missing parts count as empty. */
export function fullName(firstName: string | null | undefined, lastName: string | null | undefined): string {
  return `${firstName ?? ""} ${lastName ?? ""}`.trim();
}
