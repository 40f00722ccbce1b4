# Reference values for hct_test.cpp, computed apart from the C++ module: the CAM16 forward model as
# published (with its +0.1 offsets and -0.305), D65, background at L* 50, average surround.
# Run: python3 cam16_reference.py
import math
def lin(c):
    c/=255
    return c/12.92 if c<=0.04045 else ((c+0.055)/1.055)**2.4
M=[[0.4124,0.3576,0.1805],[0.2126,0.7152,0.0722],[0.0193,0.1192,0.9505]]
M16=[[0.401288,0.650173,-0.051461],[-0.250268,1.204414,0.045854],[-0.002079,0.048952,0.953127]]
def mv(m,v): return [sum(m[i][k]*v[k] for k in range(3)) for i in range(3)]
Xw=mv(M,[100,100,100])
def lstar(Y):
    y=Y/100
    return 116*y**(1/3)-16 if y>216/24389 else 24389/27*y
Yb=100*((50+16)/116)**3
LA=(200/math.pi)*Yb/100
F,c,Nc=1.0,0.69,1.0
k=1/(5*LA+1)
FL=0.2*k**4*(5*LA)+0.1*(1-k**4)**2*(5*LA)**(1/3)
n=Yb/Xw[1]; z=1.48+n**0.5; Nbb=0.725*(1/n)**0.2; Ncb=Nbb
D=F*(1-(1/3.6)*math.exp((-LA-42)/92)); D=min(1,max(0,D))
RGBw=mv(M16,Xw)
Dr=[D*Xw[1]/x+1-D for x in RGBw]
def post(x):
    t=(FL*abs(x)/100)**0.42
    return math.copysign(400*t/(t+27.13),x)+0.1
aw=[post(Dr[i]*RGBw[i]) for i in range(3)]
Aw=(2*aw[0]+aw[1]+aw[2]/20-0.305)*Nbb
def cam(argb):
    r,g,b=(argb>>16)&255,(argb>>8)&255,argb&255
    X=mv(M,[100*lin(r),100*lin(g),100*lin(b)])
    R=mv(M16,X)
    a_=[post(Dr[i]*R[i]) for i in range(3)]
    a=a_[0]-12*a_[1]/11+a_[2]/11
    bb=(a_[0]+a_[1]-2*a_[2])/9
    h=math.degrees(math.atan2(bb,a))%360
    et=0.25*(math.cos(math.radians(h)+2)+3.8)
    A=(2*a_[0]+a_[1]+a_[2]/20-0.305)*Nbb
    J=100*(A/Aw)**(c*z)
    t=(50000/13*Nc*Ncb*et*math.hypot(a,bb))/(a_[0]+a_[1]+21/20*a_[2])
    C=t**0.9*(J/100)**0.5*(1.64-0.29**n)**0.73
    return h,C,lstar(X[1])
for col in [0xFFFF0000,0xFF00FF00,0xFF0000FF,0xFF144EB3,0xFF9C27B0,0xFF808080,0xFFEEEED6]:
    print(hex(col), ["%.4f"%v for v in cam(col)])
